import { Box, Button, CardActionArea, Grid2 as Grid, Stack, Typography, useMediaQuery, useTheme } from "@mui/material";
import { useWindowVirtualizer } from "@tanstack/react-virtual";
import { useLayoutEffect, useMemo, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { fullRevalidation, useLibraryFiles, useStudyLogFileSummary } from "../client/hooks";
import { useClient } from "../client/context";
import type { FileSummaryRow, LibraryWarning, LibraryWithMeta } from "../client/types";
import { Page, Panel, ProgressBar } from "../components/layout";
import { percentOf } from "../logic/progress";

export function OpenDirectoryButton() {
  const client = useClient();
  return (
    <Box sx={{ display: "flex", flexDirection: "row", justifyContent: "flex-end", mb: 2 }}>
      <Button variant="outlined" onClick={() => void client.revealLibraryDirectory({}).catch(() => {})}>
        ディレクトリを開く
      </Button>
    </Box>
  );
}

function SummaryCard({ libraryWithMeta, studySummary, onClick }: {
  libraryWithMeta: LibraryWithMeta;
  studySummary: FileSummaryRow;
  onClick: () => void;
}) {
  const total = libraryWithMeta.library.sentenceInfos.length;
  const completed = studySummary.completedSentenceCount;
  const studying = studySummary.studyingSentenceCount;
  return (
    <Panel>
      <CardActionArea onClick={onClick} sx={{ px: 3, py: 1 }}>
        <Stack>
          <Typography variant="h6">{libraryWithMeta.library.title}</Typography>
          <Typography variant="body2" sx={{ overflowWrap: "anywhere" }}>{libraryWithMeta.path}</Typography>
          {/* A narrow card moves a whole figure to the next line, never half of one. */}
          <Stack
            direction="row"
            spacing={1}
            useFlexGap
            sx={{ pt: 1, flexWrap: "wrap", "& > *": { whiteSpace: "nowrap" } }}
            data-testid="card-figures"
          >
            <Typography variant="body2">全文章数: {total}</Typography>
            <Typography variant="body2">学習済み: {percentOf(completed, total)}%</Typography>
            <Typography variant="body2">学習中: {percentOf(studying, total)}%</Typography>
          </Stack>
          <ProgressBar greenCnt={completed} orangeCnt={studying} grayCnt={total - studying - completed} />
        </Stack>
      </CardActionArea>
    </Panel>
  );
}

// A card whose figures have not arrived shows nothing but keeps the height of a card with
// one-line texts, so the cells in view do not collapse and pull in the rows below them.
const PENDING_CARD_HEIGHT = "7rem";

function FetchedCard({ libraryWithMeta, onClick }: { libraryWithMeta: LibraryWithMeta; onClick: () => void }) {
  const { data, error } = useStudyLogFileSummary(libraryWithMeta.relativePath, fullRevalidation);
  if (error) throw error;
  if (!data) return <Box sx={{ minHeight: PENDING_CARD_HEIGHT }} />;
  return <SummaryCard libraryWithMeta={libraryWithMeta} studySummary={data[0]} onClick={onClick} />;
}

export function LibraryCard({ libraryWithMeta, studySummary, onClick }: {
  libraryWithMeta: LibraryWithMeta;
  studySummary?: FileSummaryRow;
  onClick: () => void;
}) {
  return studySummary ? (
    <SummaryCard libraryWithMeta={libraryWithMeta} studySummary={studySummary} onClick={onClick} />
  ) : (
    <FetchedCard libraryWithMeta={libraryWithMeta} onClick={onClick} />
  );
}

const CELL_SIZE = { xs: 12, sm: 6, md: 4, lg: 3, xl: 2 } as const;
const GAP_PX = 8;
// Rows drawn beyond the window on each side, so a short scroll finds cards ready.
const OVERSCAN_ROWS = 2;
const ESTIMATED_ROW_PX = 130;

// The number of cells per row at the window's width, from the same breakpoints as the cells.
function useColumns(): number {
  const theme = useTheme();
  const at = (key: keyof typeof CELL_SIZE) => theme.breakpoints.up(key);
  const widest = [
    useMediaQuery(at("xl"), { noSsr: true }) && "xl",
    useMediaQuery(at("lg"), { noSsr: true }) && "lg",
    useMediaQuery(at("md"), { noSsr: true }) && "md",
    useMediaQuery(at("sm"), { noSsr: true }) && "sm",
  ].find(Boolean) as keyof typeof CELL_SIZE | undefined;
  return 12 / CELL_SIZE[widest ?? "xs"];
}

function rowsOf<T>(items: T[], columns: number): T[][] {
  return Array.from({ length: Math.ceil(items.length / columns) }, (_, row) =>
    items.slice(row * columns, (row + 1) * columns),
  );
}

// Only the rows in the window (and a few around them) are in the page: a card asks for its
// figures when its row comes into view, however many libraries there are.
export function LibraryGrid({ libraryWithMetas }: { libraryWithMetas: LibraryWithMeta[] }) {
  const navigate = useNavigate();
  const columns = useColumns();
  const rows = useMemo(() => rowsOf(libraryWithMetas, columns), [libraryWithMetas, columns]);
  const listRef = useRef<HTMLDivElement>(null);
  const [listTop, setListTop] = useState(0);
  useLayoutEffect(() => {
    const element = listRef.current;
    if (element) setListTop(element.getBoundingClientRect().top + window.scrollY);
  }, []);
  const virtualizer = useWindowVirtualizer({
    count: rows.length,
    estimateSize: () => ESTIMATED_ROW_PX,
    overscan: OVERSCAN_ROWS,
    gap: GAP_PX,
    scrollMargin: listTop,
    getItemKey: (index) => rows[index][0].path,
  });
  return (
    // Its rows are positioned, so in the page's column it would shrink to nothing without flexShrink 0.
    <div ref={listRef} style={{ position: "relative", flexShrink: 0, height: virtualizer.getTotalSize() }}>
      {virtualizer.getVirtualItems().map((row) => (
        <Grid
          container
          spacing={1}
          key={row.key}
          data-index={row.index}
          ref={virtualizer.measureElement}
          style={{ position: "absolute", top: row.start - listTop, left: 0, width: "100%" }}
        >
          {rows[row.index].map((libraryWithMeta) => (
            <Grid key={libraryWithMeta.path} size={CELL_SIZE} data-testid="library-cell">
              <LibraryCard
                libraryWithMeta={libraryWithMeta}
                onClick={() => navigate(`/dictation?${new URLSearchParams({ path: libraryWithMeta.path })}`)}
              />
            </Grid>
          ))}
        </Grid>
      ))}
    </div>
  );
}

export function LibraryWarningRow({ warning }: { warning: LibraryWarning }) {
  return (
    <Box>
      <Typography>{warning.path}</Typography>
      <Typography>{warning.message}</Typography>
    </Box>
  );
}

export function LibraryListScreen() {
  const { data, error, isLoading } = useLibraryFiles();
  if (error) throw error;
  if (isLoading || !data) return null;
  return (
    <Page title="ライブラリ一覧">
      <OpenDirectoryButton />
      <LibraryGrid libraryWithMetas={data.libraryWithMetas} />
      {data.warnings.length > 0 && (
        <Stack spacing={1}>
          {data.warnings.map((warning) => (
            <LibraryWarningRow key={warning.path} warning={warning} />
          ))}
        </Stack>
      )}
    </Page>
  );
}
