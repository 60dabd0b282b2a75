"""Interface speed in the real window, measured inside the page with the Performance API.

    python3 bench/ui_bench.py [BINARY]

1. Loading the library list page (the bundle is served from memory): time from navigation start
   to first contentful paint and to the frame that shows the list, with 100 libraries in the
   library folder beside the same page with an empty one.
2. Typing a 200-character sentence in the dictation screen, once its frames flow evenly: time from
   each key event to the frame that draws its cell; the median is compared with the idle frame
   interval and with one frame (16 ms). Also printed: the longest time the window went without a
   frame after the screen appeared, before typing started.

Needs a display, a session bus and a speech service: bench/run_ui_bench.sh provides them.
Figures go to stdout; driver logs to build/artifacts/bench/."""
import pathlib
import shutil
import statistics
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import webdriver  # noqa: E402

ARTIFACTS = ROOT / "build" / "artifacts" / "bench"
PAGE_LOADS = 7
LIBRARIES = 100
FRAME_MS = 16.0
SETTLED_FRAMES = 30
SETTLED_GAP_MS = 50
READY = "return document.readyState === 'complete' && !!window.__VELMAROX__"
SENTENCE = ("Every morning the old fisherman walked down to the harbour, checked the ropes of his small "
            "blue boat, and waited for the tide to turn before he set out towards the quiet islands "
            "beyond the lighthouse.")

# Installed in the new document as soon as the driver can reach it (navigation does not wait for
# the load). The list is shown once the title and one card per library are in the page; a check in
# an animation frame callback sees the document that frame is about to paint, and a task posted
# from there runs once that frame is on screen. Answers "old" while the previous document is still
# current and "late" when the list was already there, so its time is unknown.
LIST_PROBE_SCRIPT = """
const expected = arguments[0];
if (window.__previousDocument) return 'old';
if (window.__listProbe) return 'installed';
const shown = () => {
  const title = document.querySelector('h3');
  return !!title && title.textContent === 'ライブラリ一覧'
    && document.querySelectorAll('.MuiCardActionArea-root').length === expected;
};
if (shown()) return 'late';
window.__listProbe = {shownAt: null};
const check = () => {
  if (!shown()) { requestAnimationFrame(check); return; }
  setTimeout(() => { window.__listProbe.shownAt = performance.now(); });
};
requestAnimationFrame(check);
return 'installed';
"""

LIST_RESULT_SCRIPT = """
const done = arguments[arguments.length - 1];
const poll = () => {
  if (window.__listProbe.shownAt === null) { setTimeout(poll, 5); return; }
  const paint = Object.fromEntries(performance.getEntriesByType('paint').map((e) => [e.name, e.startTime]));
  done({paint, shownAt: window.__listProbe.shownAt});
};
poll();
"""

# Runs before the screen's own key handler (capture on window): the number of correct cells is then
# the index of the cell this key fills.
KEY_PROBE_SCRIPT = """
window.__keyToPaint = [];
window.addEventListener('keydown', (event) => {
  if (event.key.length !== 1) return;
  const now = performance.now();
  const start = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
  const index = document.querySelectorAll('[data-testid=sentence] > span[data-kind=correct]').length;
  requestAnimationFrame(() => {
    const cell = document.querySelectorAll('[data-testid=sentence] > span')[index];
    const drawn = !!cell && cell.dataset.kind === 'correct';
    setTimeout(() => window.__keyToPaint.push({ms: performance.now() - start, drawn}));
  });
}, true);
"""

# Records the gap between animation frames from now on, so the time the window stays without a
# new frame once the dictation screen appears can be read, and typing can start once frames flow.
FRAME_MONITOR_SCRIPT = """
window.__frames = {gaps: [], last: performance.now()};
const tick = () => {
  const now = performance.now();
  window.__frames.gaps.push(now - window.__frames.last);
  window.__frames.last = now;
  requestAnimationFrame(tick);
};
requestAnimationFrame(tick);
"""

# Waits for SETTLED_FRAMES frames in a row, each within SETTLED_GAP_MS of the one before; gives the
# longest gap seen until then and the median gap of those settled frames.
WAIT_FOR_SETTLED_SCRIPT = """
const [frames, limit, done] = [arguments[0], arguments[1], arguments[arguments.length - 1]];
const poll = () => {
  const gaps = window.__frames.gaps;
  const recent = gaps.slice(-frames);
  if (recent.length < frames || recent.some((gap) => gap > limit)) { setTimeout(poll, 20); return; }
  const sorted = [...recent].sort((a, b) => a - b);
  done({longestGap: Math.max(...gaps), frameInterval: sorted[Math.floor(frames / 2)]});
};
poll();
"""

WAIT_FOR_KEYS_SCRIPT = """
const [count, done] = [arguments[0], arguments[arguments.length - 1]];
const poll = () => window.__keyToPaint.length >= count ? done(window.__keyToPaint.slice(0, count)) : setTimeout(poll, 2);
poll();
"""


def write_library(folder, name, title, sentences):
    lines = [f"title: {title}", "description: ''", "sentence_infos:"]
    for number, text in enumerate(sentences, 1):
        lines += [f"- id: s{number:03d}", f"  text: {text}", "  translation: 訳文", "  audio_path: null"]
    (folder / f"{name}.velmarox.yaml").write_text("\n".join(lines) + "\n", encoding="utf-8")


def make_home(libraries):
    home = pathlib.Path(tempfile.mkdtemp(prefix="velmarox-uibench-"))
    folder = home / "velmarox"
    folder.mkdir()
    for index in range(libraries):
        write_library(folder, f"library-{index:03d}", f"Library {index:03d}",
                      [f"Sentence {n} of library {index}." for n in range(1, 21)])
    return home


class App:
    """The app under the driver in a temporary HOME, stopped and removed on exit."""

    def __init__(self, home, name, page_load="normal"):
        self.home = home
        ARTIFACTS.mkdir(parents=True, exist_ok=True)
        self.session = webdriver.Session(home, ARTIFACTS / f"{name}.driver.log", page_load=page_load)
        self.session.wait_for(READY)

    def __enter__(self):
        return self.session

    def __exit__(self, *exc):
        self.session.close()
        shutil.rmtree(self.home, ignore_errors=True)


def list_page_loads(libraries):
    """Median milliseconds from navigation start to first contentful paint and to the list shown."""
    paints, shown = [], []
    with App(make_home(libraries), f"list-{libraries}", page_load="none") as session:
        while len(shown) < PAGE_LOADS:
            session.execute("window.__previousDocument = true")
            session.command("POST", "/url", {"url": "app://localhost/local_library"})
            state = "old"
            while state == "old":
                state = session.execute(LIST_PROBE_SCRIPT, libraries)
            if state == "late":
                raise RuntimeError("the list was shown before the probe reached the page")
            result = session.execute_async(LIST_RESULT_SCRIPT)
            paints.append(result["paint"]["first-contentful-paint"])
            shown.append(result["shownAt"])
    return statistics.median(paints), statistics.median(shown)


def key_to_paint():
    """Typing the sentence one key at a time, each key waiting until the previous one is on screen:
    milliseconds from each key event to the frame drawing its cell, the longest time without a frame
    after the dictation screen appeared, and the idle frame interval."""
    assert len(SENTENCE) == 200
    home = make_home(0)
    write_library(home / "velmarox", "typing", "Typing", [SENTENCE])
    with App(home, "typing") as session:
        path = str(home / "velmarox" / "typing.velmarox.yaml")
        session.command("POST", "/url", {"url": "app://localhost/dictation?path=" + path})
        session.wait_for(READY)
        session.wait_for("return [...document.querySelectorAll('button')]"
                         ".some((b) => b.textContent.includes('(1)') && !b.disabled)")
        session.execute(FRAME_MONITOR_SCRIPT)
        press(session, "1")
        session.wait_for("return !!document.querySelector('[data-testid=sentence] > span')")
        frames = session.execute_async(WAIT_FOR_SETTLED_SCRIPT, SETTLED_FRAMES, SETTLED_GAP_MS)
        session.execute(KEY_PROBE_SCRIPT)
        for count, character in enumerate(SENTENCE, 1):
            press(session, character)
            samples = session.execute_async(WAIT_FOR_KEYS_SCRIPT, count)
    if not all(sample["drawn"] for sample in samples):
        raise RuntimeError("a cell was not drawn in the frame after its key")
    return [sample["ms"] for sample in samples], frames["longestGap"], frames["frameInterval"]


def press(session, character):
    session.command("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
        {"type": "keyDown", "value": character}, {"type": "keyUp", "value": character}]}]})


def main():
    if len(sys.argv) > 1:
        webdriver.BINARY = pathlib.Path(sys.argv[1]).resolve()
    print(f"binary: {webdriver.BINARY}")
    empty_paint, empty_shown = list_page_loads(0)
    full_paint, full_shown = list_page_loads(LIBRARIES)
    print(f"library list page, median of {PAGE_LOADS} loads (ms from navigation start):")
    print(f"  first contentful paint: empty {empty_paint:7.1f}  {LIBRARIES} libraries {full_paint:7.1f}"
          f"  ratio {full_paint / empty_paint:5.2f}")
    print(f"  list shown:             empty {empty_shown:7.1f}  {LIBRARIES} libraries {full_shown:7.1f}"
          f"  ratio {full_shown / empty_shown:5.2f}")
    latencies, entry_gap, frame_interval = key_to_paint()
    median = statistics.median(latencies)
    p95 = statistics.quantiles(latencies, n=20)[-1]
    print(f"dictation screen: longest time without a frame after it appeared {entry_gap:.1f} ms;"
          f" idle frame interval {frame_interval:.1f} ms")
    print(f"key to paint over {len(latencies)} characters (ms): median {median:.1f}  p95 {p95:.1f}"
          f"  max {max(latencies):.1f}")
    print(f"  median / idle frame interval {median / frame_interval:.2f};"
          f" median / {FRAME_MS:.0f} ms goal {median / FRAME_MS:.2f} ({'met' if median < FRAME_MS else 'NOT met'})")


if __name__ == "__main__":
    main()
