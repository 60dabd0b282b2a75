import { Box, Paper, Stack, Typography, type SxProps, type Theme } from "@mui/material";
import type { ReactNode } from "react";
import { barPercentages } from "../logic/progress";

// The room left below a page's content keeps its end clear of the version
// footer in the corner.
export function Page({ title, children }: { title?: string; children?: ReactNode }) {
  return (
    <Stack sx={{ p: 1, pb: 4, width: "stretch" }}>
      {title !== undefined && (
        <Typography variant="h3" sx={{ mb: 3 }}>
          {title}
        </Typography>
      )}
      {children}
    </Stack>
  );
}

// Auto margins centre the content while it fits and let it start at the top
// left when it does not, so the page scrolls over all of it; centring by
// alignment would push its top out of reach. The room above and below keeps
// the content's end clear of the version footer in the corner.
export function Centered({ children }: { children?: ReactNode }) {
  return (
    <Box sx={{ width: "100%", minHeight: "100%", py: 4, display: "flex", "& > *": { m: "auto" } }}>
      {children}
    </Box>
  );
}

export function Panel({ children, sx }: { children?: ReactNode; sx?: SxProps<Theme> }) {
  return (
    <Paper elevation={5} sx={sx}>
      {children}
    </Paper>
  );
}

export function ProgressBar({
  greenCnt,
  orangeCnt,
  grayCnt,
  height = "1rem",
}: {
  greenCnt: number;
  orangeCnt: number;
  grayCnt: number;
  height?: string;
}) {
  const shares = barPercentages(greenCnt, orangeCnt, grayCnt);
  return (
    <Box sx={{ display: "flex", width: "100%", borderRadius: "0.5rem", overflow: "hidden" }} role="progressbar">
      {(["green", "orange", "gray"] as const).map((colour) => (
        <Box
          key={colour}
          data-colour={colour}
          style={{ backgroundColor: colour, width: `${shares[colour]}%`, height }}
        />
      ))}
    </Box>
  );
}

// A caption card used by the result and statistics screens. Cards side by
// side keep one height, and a caption stays on one line.
export function StatCard({ caption, children }: { caption: string; children: ReactNode }) {
  return (
    <Panel sx={{ p: 2, height: "100%" }}>
      <Stack alignItems="center">
        {children}
        <Typography color="grey" sx={{ whiteSpace: "nowrap" }}>
          {caption}
        </Typography>
      </Stack>
    </Panel>
  );
}
