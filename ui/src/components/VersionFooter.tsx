import { Box } from "@mui/material";
import { useDiagnose } from "../client/hooks";

function Footer({ version }: { version: string }) {
  return (
    <Box
      sx={{ position: "fixed", bottom: 0, right: 0, color: "grey", fontSize: "0.8rem", padding: "0.1rem 0.5rem" }}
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
