/*
 * Builds the JavaScript that the host injects, as plain strings. The two listener scripts wait for
 * the document through when_ready() and post commands to the host's message handler, while the
 * address script runs at once.
 */
#include "app/page_scripts.h"

#include "core/startup.h"

namespace velnix {

namespace {

// Runs `body` once the document is ready (at once when it already is).
std::string when_ready(const std::string& body) {
  // The body is pasted in with its line breaks; without them a // comment inside it would swallow
  // the closing braces.
  return "(() => { const install = () => {" + body +
         "}; if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', install, "
         "{ once: true }); else install(); })();";
}

}  // namespace

std::string link_interceptor_script() {
  // Clicks can land on a text node or a nested element, hence the step to the parent and
  // closest().
  return when_ready(R"JS(
  document.addEventListener('click', (event) => {
    const start = event.target instanceof Element ? event.target : event.target && event.target.parentElement;
    const anchor = start ? start.closest('a') : null;
    if (!anchor || anchor.target !== '_blank') return;
    const address = anchor.href;
    if (!address || !/^(https?:\/\/|mailto:|tel:)/.test(address)) return;
    event.preventDefault();
    window.webkit.messageHandlers.velnix.postMessage({ cmd: 'shell.open', args: { path: address } })
      .catch((error) => console.warn('[shell] open refused:', error && error.message));
  });
)JS");
}

std::string drag_region_script() {
  // Only a control inside the strip blocks dragging, not one that wraps it, hence the contains()
  // test.
  return when_ready(R"JS(
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !(event.target instanceof Element)) return;
    const region = event.target.closest('[data-drag-region]');
    if (!region) return;
    // Controls inside the strip keep their own clicks.
    const control = event.target.closest('button, a, input, textarea, select, [contenteditable], [role="button"]');
    if (control && region.contains(control)) return;
    window.webkit.messageHandlers.velnix.postMessage({ cmd: 'window.start_dragging', args: {} }).catch(() => {});
  });
)JS");
}

std::string dev_instance_script(const std::string& url) {
  // js_string_literal keeps a quote in the address from ending the string.
  return "window.__VELNIX_DEV_INSTANCE_URL__ = " + js_string_literal(url) + ";";
}

}  // namespace velnix
