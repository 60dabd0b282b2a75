import { Box } from "@mui/material";
import { useDiagnose } from "../client/hooks";

function Footer({ version }: { version: string }) {
  return (
    <Box
      // A background of its own, so the version never mixes with the content it covers.
      sx={{
        position: "fixed",
        bottom: 0,
        right: 0,
        color: "grey",
        fontSize: "0.8rem",
        padding: "0.1rem 0.5rem",
        bgcolor: "background.paper",
        borderTop: "solid 1px lightgray",
        borderLeft: "solid 1px lightgray",
        borderTopLeftRadius: "0.25rem",
        zIndex: "appBar",
      }}
      data-testid="version-footer"
    >
      v{version}
    </Box>
  );
}

function FetchedFooter() {
  // The library's own defaults: the version is fetched again on focus.
  const { data } = useDiagnose({});
  return data ? <Footer version={data.version} /> : null;
}

export function VersionFooter({ version }: { version?: string }) {
  return version !== undefined ? <Footer version={version} /> : <FetchedFooter />;
}
