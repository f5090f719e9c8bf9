// Which machines paint without accelerated compositing: those where GL would run on the CPU.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "backends/webkitgtk/rendering/rendering_mode.hpp"

namespace veska::webkitgtk {
namespace {

const GlDevice kLlvmpipe{true, ""};  // Mesa's software device
const GlDevice kGpu{false, "/dev/dri/renderD128"};
const GlDevice kCardWithoutNode{false, ""};  // e.g. a display-only DRM device

// One device that is not software and has a render node is enough, wherever it stands in the list:
// with llvmpipe first and the GPU second the answer is still Composited.
TEST(RenderingMode, SoftwareOnlyWhereNoGpuRenders) {
    struct Case {
        const char* what;
        // No value means that the devices are unknown and gives Composited, while an empty list
        // means that there are none and gives Software.
        std::optional<std::vector<GlDevice>> devices;
        // Null stands for an unset variable. Empty, 0 and false count as no; 1 and true ask for
        // software and win over a GPU as well as over unknown devices.
        const char* libgl_always_software;
        Rendering expected;
    };
    const Case cases[] = {
        {"only llvmpipe", std::vector{kLlvmpipe}, nullptr, Rendering::Software},
        {"no device at all", std::vector<GlDevice>{}, nullptr, Rendering::Software},
        {"a display device without a render node", std::vector{kCardWithoutNode, kLlvmpipe},
         nullptr, Rendering::Software},
        {"a GPU beside llvmpipe", std::vector{kLlvmpipe, kGpu}, nullptr, Rendering::Composited},
        {"a GPU, Mesa told to use software", std::vector{kGpu}, "1", Rendering::Software},
        {"a GPU, the variable set to 0", std::vector{kGpu}, "0", Rendering::Composited},
        {"a GPU, the variable set to false", std::vector{kGpu}, "false", Rendering::Composited},
        {"a GPU, the variable empty", std::vector{kGpu}, "", Rendering::Composited},
        {"devices unknown: WebKit's default", std::nullopt, nullptr, Rendering::Composited},
        {"devices unknown, software asked for", std::nullopt, "true", Rendering::Software},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rendering_for(c.devices, c.libgl_always_software), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace veska::webkitgtk
