import { startTransition, useEffect, useState } from "react";

// How many of a screen's `count` costly parts to mount: none until `ready`, then one more each
// time the frame showing the ones before is on screen. Painted on the CPU, a frame that mounts
// them all at once keeps the window still for longer than the eye forgives. Each part mounts as a
// transition, whose render React does in slices between frames: only its commit and its paint
// fall in one frame.
export function useMountedStages(count: number, ready: boolean): number {
  const [mounted, setMounted] = useState(0);
  useEffect(() => {
    if (!ready || mounted >= count) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A task posted from an animation frame callback runs once that frame is painted.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => startTransition(() => setMounted((stages) => stages + 1)));
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [count, ready, mounted]);
  return mounted;
}
