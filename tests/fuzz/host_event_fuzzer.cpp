// Feeds arbitrary host events and window events into the dispatcher over the recording fake.
// Each input is split at line feeds; a line starting with "\x01" is a resize to the sizes in its
// next bytes, "\x02" a close request, everything else a host event. Handlers' and completions'
// posts are handled too, as the loop would.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fake/host_world.hpp"

namespace {

using namespace veska;

struct World : fake::HostWorld {
    World() { desktop.folder = dir.path().string(); }
    void handle(platform::Event event) { window_event(event.kind, std::move(event.text)); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World world;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    int steps = 0;
    while (!input.empty() && steps++ < 64) {
        const auto end = input.find('\n');
        const auto line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);
        if (!line.empty() && line[0] == '\x01' && line.size() >= 5) {
            std::uint16_t width = 0, height = 0;
            std::memcpy(&width, line.data() + 1, 2);
            std::memcpy(&height, line.data() + 3, 2);
            world.window->size = {width, height};
            world.window->scale = 0.5 + (line.size() % 5) * 0.5;
            world.handle({platform::Event::Kind::Resized, {}});
        } else if (!line.empty() && line[0] == '\x02') {
            world.handle({platform::Event::Kind::CloseRequested, {}});
        } else {
            world.handle({platform::Event::Kind::User, std::string(line)});
        }
        // What handlers and completions posted meanwhile.
        world.views.completions->run_pending();
        world.drain(64);
        world.loop.sink->posted.clear();
        if (auto* tab = world.views.last(); tab && tab != world.state.ui.get()) {
            tab->fire_title(line);
            tab->fire_new_window(line);
            tab->fire_request(line);
        }
    }
    return 0;
}
