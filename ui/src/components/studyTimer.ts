import { useEffect, useState } from "react";

const TICK_MS = 100;

// Ticks at least TICK_MS apart while running; the elapsed time is the latest
// tick minus the start, so a sentence finished before the first tick took 0.
// The start is the moment of mounting: the screen is mounted anew per sentence.
export function useStudyTimer(isRunning: boolean): number {
  const [startedMs] = useState(() => Date.now());
  const [tickMs, setTickMs] = useState(startedMs);
  useEffect(() => {
    if (!isRunning) return;
    let timer: ReturnType<typeof setTimeout>;
    const wait = () => {
      timer = setTimeout(() => {
        setTickMs(Date.now());
        wait();
      }, TICK_MS);
    };
    wait();
    return () => clearTimeout(timer);
  }, [isRunning]);
  return Math.max(0, tickMs - startedMs);
}
