#pragma once
// What a view does with a response to a frame's navigation that it cannot show. An engine shows
// what it can and saves attachments; everything else it would drop without a trace (an .iso or
// .zip served without "Content-Disposition: attachment"). Such responses are saved as downloads
// instead, exactly like attachments; the frame keeps the document it showed.

namespace veska::webview {

// True when the response is to be downloaded: a type the view cannot show, in a successful
// answer with content. No content (204, 205) or the server's error text (400 and above) is not
// worth a file, as in other browsers; status 0 is a response without HTTP (blob:, data:).
constexpr bool download_instead(bool type_shown, unsigned status) {
    return !type_shown && status != 204 && status != 205 && status < 400;
}

}  // namespace veska::webview
