#pragma once
// What the UI process and the web-process module say to each other about extensions'
// webRequest listeners. Plain constants only; shared by both sides.
//
// Each web process makes a socket pair (SOCK_SEQPACKET, one JSON text per packet) when its
// module starts and hands one end to the UI process in kChannelMessage (to the context, the fd
// in the message's fd list). Over it:
// - UI to web process, at once and on every change: {"t":"table","listeners":[...]} (the
//   interest table of extensions/runtime/web_request.hpp);
// - web process to UI, for each request a listener may see:
//   {"t":"request","id":n,"page":p,"url":...,"method":...,"type":...,"headers":[[name,value]...],
//    "wait":bool,"time":ms,"initiator":...}
// - UI to web process, for a request that waits: {"t":"answer","id":n,"cancel":bool,
//   "redirectUrl":...,"requestHeaders":[[name,value]...]}, possibly after the web process gave
//   up waiting (extensions::DeadlineRule).
// The web process waits in its send-request handler by polling its end of the socket, with
// the deadline; it never runs a main loop there.

namespace veska::webkitgtk::blocking {

inline constexpr char kWebRequestChannelMessage[] = "web-request-channel";

}  // namespace veska::webkitgtk::blocking
