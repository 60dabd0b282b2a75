import { Box, Button, CardActionArea, Grid2 as Grid, Stack, Typography } from "@mui/material";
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

function FetchedCard({ libraryWithMeta, onClick }: { libraryWithMeta: LibraryWithMeta; onClick: () => void }) {
  const { data, error } = useStudyLogFileSummary(libraryWithMeta.relativePath, fullRevalidation);
  if (error) throw error;
  if (!data) return null;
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

export function LibraryGrid({ libraryWithMetas }: { libraryWithMetas: LibraryWithMeta[] }) {
  const navigate = useNavigate();
  return (
    <Grid container spacing={1}>
      {libraryWithMetas.map((libraryWithMeta) => (
        <Grid key={libraryWithMeta.path} size={{ xs: 12, sm: 6, md: 4, lg: 3, xl: 2 }}>
          <LibraryCard
            libraryWithMeta={libraryWithMeta}
            onClick={() => navigate(`/dictation?${new URLSearchParams({ path: libraryWithMeta.path })}`)}
          />
        </Grid>
      ))}
    </Grid>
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
