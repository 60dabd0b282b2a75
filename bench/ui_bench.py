"""Interface speed in the real window, measured inside the page with the Performance API and on
the web process in /proc.

    python3 bench/ui_bench.py [BINARY]

1. The library list with 1, 100 and 1,000 libraries, each in a fresh app, beside a minimal page
   (the logo, an SVG document of our own origin) loaded in the same window: time from navigation
   start to the frame that shows the list (the title, and a card in every cell in the window)
   against the minimal page's first contentful paint; the web process's peak and resident memory
   during each load against the same figures for the minimal page.
2. Frames after a screen appears: the longest time the window goes without a new frame once the
   dictation screen, and once the statistics screen, appears, against the idle frame interval
   measured in the same window; the goal is 100 ms.
3. Typing a 200-character sentence in the dictation screen: time from each key event to the frame
   that shows its cell (the animation frame requested once the cell has changed, whose rendering
   draws it; the goal for the 95th percentile is one frame, 16 ms), and to the end of that frame's
   rendering (a task posted from the animation frame runs once it is done), against the same keys
   changing one text in the same window with the screen's own handler held back.

Needs a display, a session bus and a speech service: bench/run_ui_bench.sh provides them.
Figures go to stdout; driver logs to build/artifacts/bench/. The absolute times move with the
machine's load; the ratios to the floors measured in the same run are what to compare."""
import os
import pathlib
import shutil
import statistics
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))

import webdriver  # noqa: E402

ARTIFACTS = ROOT / "build" / "artifacts" / "bench"
PAGE_LOADS = 5
LIBRARY_COUNTS = (1, 100, 1000)
MINIMAL_PAGE = "/app-icon.svg"
FRAME_MS = 16.0
GAP_GOAL_MS = 100.0
SETTLED_FRAMES = 30
SETTLED_GAP_MS = 50
MEMORY_SETTLE_S = 0.5
READY = "return document.readyState === 'complete' && !!window.__VELMAROX__"
SENTENCE = ("Every morning the old fisherman walked down to the harbour, checked the ropes of his small "
            "blue boat, and waited for the tide to turn before he set out towards the quiet islands "
            "beyond the lighthouse.")

# Installed in the new document as soon as the driver can reach it (navigation does not wait for
# the load). The list is shown once the title is there and every cell in the window holds its
# card; a check in an animation frame callback sees the document that frame is about to paint,
# and a task posted from there runs once that frame is on screen. Answers "old" while the
# previous document is still current and "late" when the list was already there.
LIST_PROBE_SCRIPT = """
if (window.__previousDocument) return 'old';
if (window.__listProbe) return 'installed';
const shown = () => {
  const title = document.querySelector('h3');
  if (!title || title.textContent !== 'ライブラリ一覧') return false;
  const inView = [...document.querySelectorAll('[data-testid=library-cell]')].filter((cell) => {
    const box = cell.getBoundingClientRect();
    return box.bottom > 0 && box.top < innerHeight;
  });
  return inView.length > 0 && inView.every((cell) => cell.querySelector('.MuiCardActionArea-root'));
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
  done(window.__listProbe.shownAt);
};
poll();
"""

FIRST_PAINT_SCRIPT = """
const done = arguments[arguments.length - 1];
const poll = () => {
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  if (!paint) { setTimeout(poll, 5); return; }
  done(paint.startTime);
};
poll();
"""

# From each key event to the frame that shows what it changed: once `changed()` holds (checked on
# every change below `root`), an animation frame is requested; its callback starts the rendering
# that draws the change, and a task posted from it runs once that rendering is done. Each key
# gives both times. `changed(index)` is given the number of keys seen before.
KEY_PROBE_SCRIPT = """
const [rootSelector, changedSource] = arguments;
const changed = new Function('index', changedSource);
if (window.__keyProbe) window.removeEventListener('keydown', window.__keyProbe, true);
window.__keyToPaint = [];
let seen = 0;
window.__keyProbe = (event) => {
  if (event.key.length !== 1) return;
  const now = performance.now();
  const start = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
  const index = seen++;
  const record = () => requestAnimationFrame(() => {
    const frame = performance.now() - start;
    setTimeout(() => window.__keyToPaint.push([frame, performance.now() - start]));
  });
  if (changed(index)) { record(); return; }
  const observer = new MutationObserver(() => {
    if (!changed(index)) return;
    observer.disconnect();
    record();
  });
  observer.observe(document.querySelector(rootSelector), {subtree: true, childList: true, characterData: true, attributes: true});
};
window.addEventListener('keydown', window.__keyProbe, true);
"""

# The cell a key fills shows it typed (the sentence is typed without a mistake).
CELL_CHANGED = ("const cell = document.querySelectorAll('[data-testid=sentence] > span')[index];"
                "return !!cell && cell.dataset.kind === 'correct';")

# The floor: the screen's handler never sees the key, which only sets one text. Installed after
# the probe, whose listener must run first.
FLOOR_HANDLER_SCRIPT = """
const text = document.createElement('div');
text.id = 'floor-text';
text.style.cssText = 'position: fixed; top: 0; left: 80px; font: 30px monospace';
document.body.appendChild(text);
window.__floorKey = (event) => {
  if (event.key.length !== 1) return;
  event.stopImmediatePropagation();
  event.preventDefault();
  text.textContent += event.key;
};
window.addEventListener('keydown', window.__floorKey, true);
"""
FLOOR_CHANGED = "return document.getElementById('floor-text').textContent.length > index;"
FLOOR_REMOVE_SCRIPT = """
window.removeEventListener('keydown', window.__floorKey, true);
document.getElementById('floor-text').remove();
"""

# Records the gap between animation frames from now on.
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
        write_library(folder, f"library-{index:04d}", f"Library {index:04d}",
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


class WebProcess:
    """The newest web process under the driver: its peak resident memory can be reset, so a
    figure covers one page load."""

    def __init__(self, session):
        pids = [pid for pid in descendants(session.driver.pid) if process_name(pid) == "WebKitWebProces"]
        self.pid = max(pids, key=started_at)

    def reset_peak(self):
        pathlib.Path(f"/proc/{self.pid}/clear_refs").write_text("5")

    def memory_mb(self):
        """Peak and current resident memory in MB."""
        fields = dict(line.split(":", 1) for line in pathlib.Path(f"/proc/{self.pid}/status").read_text().splitlines())
        return int(fields["VmHWM"].split()[0]) / 1024, int(fields["VmRSS"].split()[0]) / 1024


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                children.setdefault(stat_fields(entry)[1], []).append(int(entry))
            except OSError:
                pass
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def stat_fields(pid):
    """The fields of /proc/PID/stat after the name: state, ppid, ... as numbers where they are."""
    text = pathlib.Path(f"/proc/{pid}/stat").read_text()
    return [int(f) if f.lstrip("-").isdigit() else f for f in text[text.rindex(")") + 2:].split()]


def process_name(pid):
    return pathlib.Path(f"/proc/{pid}/comm").read_text().strip()


def started_at(pid):
    return stat_fields(pid)[19]


def navigate(session, path):
    session.execute("window.__previousDocument = true")
    session.command("POST", "/url", {"url": "app://localhost" + path})


def execute_across_navigation(session, script, *args):
    """Runs `script`, again while the old document is unloading under it."""
    while True:
        try:
            return session.execute(script, *args)
        except webdriver.WebDriverError:
            time.sleep(0.01)


def page_loads(process, load):
    """Median of what `load` measures over PAGE_LOADS loads, and median peak and current
    web-process memory (MB) during each load."""
    figures, peaks, residents = [], [], []
    for _ in range(PAGE_LOADS):
        process.reset_peak()
        figures.append(load())
        time.sleep(MEMORY_SETTLE_S)
        peak, resident = process.memory_mb()
        peaks.append(peak)
        residents.append(resident)
    return statistics.median(figures), statistics.median(peaks), statistics.median(residents)


def minimal_page(session, process):
    """First contentful paint (ms from navigation start) of the minimal page, and memory."""
    def load():
        navigate(session, MINIMAL_PAGE)
        while not execute_across_navigation(
                session, "return !window.__previousDocument && document.readyState === 'complete'"):
            time.sleep(0.01)
        return session.execute_async(FIRST_PAINT_SCRIPT)
    return page_loads(process, load)


def list_page(session, process):
    """Ms from navigation start to the library list shown, and memory."""
    def load():
        navigate(session, "/local_library")
        state = "old"
        while state == "old":
            state = execute_across_navigation(session, LIST_PROBE_SCRIPT)
        if state == "late":
            raise RuntimeError("the list was shown before the probe reached the page")
        return session.execute_async(LIST_RESULT_SCRIPT)
    return page_loads(process, load)


def library_lists():
    results = {}
    for libraries in LIBRARY_COUNTS:
        with App(make_home(libraries), f"list-{libraries}", page_load="none") as session:
            process = WebProcess(session)
            floor = minimal_page(session, process)
            results[libraries] = (floor, list_page(session, process))
    return results


def press(session, character):
    session.command("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
        {"type": "keyDown", "value": character}, {"type": "keyUp", "value": character}]}]})


def type_keys(session, text):
    samples = []
    for count, character in enumerate(text, 1):
        press(session, character)
        samples = session.execute_async(WAIT_FOR_KEYS_SCRIPT, count)
    return samples


def wait_settled(session):
    return session.execute_async(WAIT_FOR_SETTLED_SCRIPT, SETTLED_FRAMES, SETTLED_GAP_MS)


def dictation_and_statistics():
    """Frames after the dictation screen and the statistics screen appear, and key to paint in
    the dictation screen beside the floor."""
    assert len(SENTENCE) == 200
    home = make_home(0)
    write_library(home / "velmarox", "typing", "Typing", [SENTENCE])
    with App(home, "typing") as session:
        path = str(home / "velmarox" / "typing.velmarox.yaml")
        session.open("/dictation?path=" + path)
        session.wait_for("return [...document.querySelectorAll('button')]"
                         ".some((b) => b.textContent.includes('(1)') && !b.disabled)")
        session.execute(FRAME_MONITOR_SCRIPT)
        wait_settled(session)
        session.execute(FRAME_MONITOR_SCRIPT)
        press(session, "1")
        session.wait_for("return !!document.querySelector('[data-testid=sentence] > span')")
        dictation = wait_settled(session)

        session.execute(KEY_PROBE_SCRIPT, "#floor-text", FLOOR_CHANGED)
        session.execute(FLOOR_HANDLER_SCRIPT)
        floor = type_keys(session, SENTENCE)
        session.execute(FLOOR_REMOVE_SCRIPT)
        session.execute(KEY_PROBE_SCRIPT, "[data-testid=sentence]", CELL_CHANGED)
        typed = type_keys(session, SENTENCE)

        session.open("/")
        session.execute(FRAME_MONITOR_SCRIPT)
        wait_settled(session)
        session.execute(FRAME_MONITOR_SCRIPT)
        session.execute("document.querySelector('button[title=成績表]').click()")
        session.wait_for("return document.body.innerText.includes('直近の学習数')")
        statistics_frames = wait_settled(session)
    return dictation, statistics_frames, floor, typed


def p95(values):
    return statistics.quantiles(values, n=20)[-1]


def main():
    if len(sys.argv) > 1:
        webdriver.BINARY = pathlib.Path(sys.argv[1]).resolve()
    print(f"binary: {webdriver.BINARY}")
    lists = library_lists()
    print(f"library list, median of {PAGE_LOADS} loads in each of {len(LIBRARY_COUNTS)} fresh apps, beside the"
          f" minimal page {MINIMAL_PAGE} in the same window")
    print(f"  {'libraries':>9}  {'minimal page painted':>20}  {'list shown':>10}  {'ratio':>5}"
          f"  {'web process peak MB':>19}  {'minimal':>7}  {'ratio':>5}  {'resident MB':>11}  {'minimal':>7}  {'ratio':>5}")
    for libraries, ((paint, floor_peak, floor_resident), (shown, peak, resident)) in lists.items():
        print(f"  {libraries:>9}  {paint:>17.1f} ms  {shown:>7.1f} ms  {shown / paint:>5.2f}"
              f"  {peak:>19.0f}  {floor_peak:>7.0f}  {peak / floor_peak:>5.2f}"
              f"  {resident:>11.0f}  {floor_resident:>7.0f}  {resident / floor_resident:>5.2f}")
    most, one = lists[LIBRARY_COUNTS[-1]][1], lists[LIBRARY_COUNTS[0]][1]
    print(f"  {LIBRARY_COUNTS[-1]} libraries beside {LIBRARY_COUNTS[0]}: peak memory {most[1] / one[1]:.2f}x"
          f" (goal at most 1.5x); shown {most[0]:.0f} ms (goal within 1000 ms)")

    dictation, statistics_frames, floor, typed = dictation_and_statistics()
    print("longest time without a new frame once a screen appears (ms), beside the idle frame interval:")
    for name, frames in (("dictation", dictation), ("statistics", statistics_frames)):
        gap, interval = frames["longestGap"], frames["frameInterval"]
        print(f"  {name:>10}: {gap:7.1f}  idle interval {interval:5.1f}  ratio {gap / interval:6.1f}"
              f"  goal {GAP_GOAL_MS:.0f} ms {'met' if gap <= GAP_GOAL_MS else 'NOT met'}")
    print(f"key to paint over {len(typed)} characters (ms), beside the same keys setting one text:")
    for end, column in (("the frame that draws the cell", 0), ("that frame's rendering done", 1)):
        floor_ms, typed_ms = [sample[column] for sample in floor], [sample[column] for sample in typed]
        print(f"  to {end}:")
        for name, samples in (("floor", floor_ms), ("dictation", typed_ms)):
            print(f"  {name:>10}: median {statistics.median(samples):5.1f}  p95 {p95(samples):5.1f}"
                  f"  max {max(samples):5.1f}")
        print(f"  ratio to the floor: median {statistics.median(typed_ms) / statistics.median(floor_ms):.2f}"
              f"  p95 {p95(typed_ms) / p95(floor_ms):.2f}"
              + (f";  p95 goal {FRAME_MS:.0f} ms {'met' if p95(typed_ms) <= FRAME_MS else 'NOT met'}"
                 if column == 0 else ""))


if __name__ == "__main__":
    main()
