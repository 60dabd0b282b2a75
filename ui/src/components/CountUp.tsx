import { Typography } from "@mui/material";
import { useEffect, useRef, useState } from "react";
import { countUpValue } from "../logic/countUp";
import { formatStudyTime } from "../logic/dates";

function useCountUp(target: number): number {
  const startedAt = useRef<number>(Date.now());
  const [shown, setShown] = useState(0);
  useEffect(() => {
    if (target <= 0) {
      setShown(0);
      return;
    }
    let timer: ReturnType<typeof setTimeout>;
    const tick = () => {
      const value = countUpValue(target, Date.now() - startedAt.current);
      setShown(value);
      if (value < target) timer = setTimeout(tick, 1);
    };
    tick();
    return () => clearTimeout(timer);
  }, [target]);
  return shown;
}

export function CountUpNumber({ target }: { target: number }) {
  return <Typography variant="h1">{useCountUp(target)}</Typography>;
}

export function CountUpDuration({ targetMs }: { targetMs: number }) {
  return <Typography variant="h2">{formatStudyTime(useCountUp(targetMs))}</Typography>;
}
