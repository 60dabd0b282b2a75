#pragma once
// The page side of the bridge, injected into the top frame of our own origin only.
// The native handler lives in an isolated script world that the page cannot touch; the page gets
// window.__VELMAROX__.invoke(cmd, args) and talks to the isolated world through two DOM events
// that carry JSON text only, so no object of one world ever reaches the other.

#include <string_view>

namespace velmarox {

// Name of the script message handler (the isolated world script below uses it) and of the
// isolated world it is registered in.
inline constexpr const char* bridge_handler_name = "velmarox";
inline constexpr const char* bridge_world_name = "velmarox-bridge";

// Runs in the page's own world. Answers arrive as 'ID {"ok":bool,"value":...}': the id in front
// of the answer's text, so a reply of megabytes is parsed once and never quoted again.
inline constexpr std::string_view page_world_script = R"JS((() => {
  const pending = new Map();
  let lastId = 0;
  document.addEventListener("velmarox-answer", (event) => {
    const detail = String(event.detail);
    const space = detail.indexOf(" ");
    const id = Number(detail.slice(0, space));
    const text = detail.slice(space + 1);
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const answer = JSON.parse(text);
    if (answer.ok) call.resolve(answer.value);
    else call.reject(answer.value);
  });
  const invoke = (cmd, args) =>
    new Promise((resolve, reject) => {
      const argsText = JSON.stringify(args === undefined ? null : args);
      const id = ++lastId;
      pending.set(id, { resolve, reject });
      const detail = JSON.stringify({ id, cmd: String(cmd), args: argsText });
      document.dispatchEvent(new CustomEvent("velmarox-call", { detail }));
    });
  Object.defineProperty(window, "__VELMAROX__", {
    value: Object.freeze({ invoke }),
    writable: false,
    configurable: false,
  });
})();)JS";

// Runs in the isolated world, where the native handler is visible.
inline constexpr std::string_view isolated_world_script = R"JS((() => {
  const handler = window.webkit.messageHandlers.velmarox;
  const answer = (id, text) =>
    document.dispatchEvent(new CustomEvent("velmarox-answer", { detail: `${id} ${text}` }));
  document.addEventListener("velmarox-call", (event) => {
    let call;
    try {
      call = JSON.parse(event.detail);
    } catch {
      return;
    }
    handler.postMessage({ cmd: call.cmd, args: call.args }).then(
      (text) => answer(call.id, text),
      (error) => answer(call.id, JSON.stringify({ ok: false, value: String(error && error.message) })),
    );
  });
})();)JS";

}  // namespace velmarox
