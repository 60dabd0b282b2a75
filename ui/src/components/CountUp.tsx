import { Typography } from "@mui/material";
import { startTransition, useEffect, useRef, useState } from "react";
import { countUpValue } from "../logic/countUp";
import { formatStudyTime, HOUR_MS } from "../logic/dates";

// A new value once a frame: the screen shows no more than that. A value is no urgent render: it
// waits for a screen's parts mounting in the background rather than throw their work away. The
// clock is the page's own, which a page that fixes `Date` (as a test may) cannot stop.
function useCountUp(target: number): number {
  const startedAt = useRef(performance.now());
  const [shown, setShown] = useState(0);
  useEffect(() => {
    if (target <= 0) {
      setShown(0);
      return;
    }
    let frame: number;
    const tick = () => {
      const value = countUpValue(target, performance.now() - startedAt.current);
      startTransition(() => setShown(value));
      if (value < target) frame = requestAnimationFrame(tick);
    };
    tick();
    return () => cancelAnimationFrame(frame);
  }, [target]);
  return shown;
}

export function CountUpNumber({ target }: { target: number }) {
  return <Typography variant="h1">{useCountUp(target)}</Typography>;
}

// Hours make the time wider than its card holds at the second-largest heading size. The size
// follows the target, not the value shown, so it stays the same while counting up.
export function CountUpDuration({ targetMs }: { targetMs: number }) {
  return (
    <Typography variant={targetMs >= HOUR_MS ? "h3" : "h2"}>{formatStudyTime(useCountUp(targetMs))}</Typography>
  );
}
