// webframe's way from the page to the backend on WebView2.
//
// Added before the page interface scripts, so that it runs first in every document. The runtime
// runs added scripts in child frames too, and a frame's chrome.webview posts to the frame, not to
// the web view; the top document alone hands messages on. The page interface script dispatches
// each message as a "webframe-message" event on its document; this script posts its text, and the
// runtime reports it with the sending document's address. A lone surrogate cannot travel as
// UTF-16 text to the backend's UTF-8: each becomes U+FFFD here, as the other backend has it.
(function () {
  "use strict";

  const port = window.chrome && window.chrome.webview;
  if (!port || window !== window.top) return;
  const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/g;
  document.addEventListener("webframe-message", (event) => {
    if (typeof event.detail === "string") port.postMessage(event.detail.replace(loneSurrogate, "\uFFFD"));
  });
})();
