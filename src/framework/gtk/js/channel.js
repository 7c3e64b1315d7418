// webframe's way from the page to the backend on WebKitGTK.
//
// Runs at document start in the top frame, in a script world of its own, the only world where the
// "webframe" message handler exists: scripts of the page and of any frame inside it cannot reach
// the handler, and their own frames get no copy of this script. The page interface script in the
// page's world dispatches each message as a "webframe-message" event on its document, which only
// the top document's own scripts (and same-origin frames) can do. This script hands the message on
// with the sending document's address, read here, where the page cannot change what it says.
(function () {
  "use strict";

  const handler = window.webkit.messageHandlers.webframe;
  // The backend reads the text with jsc_value_to_string, which ends it at a lone surrogate: each
  // one becomes U+FFFD here, so that the bridge reads the whole message and answers it.
  document.addEventListener("webframe-message", (event) => {
    if (typeof event.detail === "string") handler.postMessage([location.href, event.detail.toWellFormed()]);
  });
})();
