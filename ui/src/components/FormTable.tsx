import { FormLabel, Table, TableBody, TableCell, TableRow, type SxProps, type Theme } from "@mui/material";
import type { ReactNode } from "react";

// The rows are borderless, so the table can use separate borders: only then
// does inner space given to the table itself take effect.
export function FormTable({ children, sx }: { children: ReactNode; sx?: SxProps<Theme> }) {
  return (
    <Table sx={{ borderCollapse: "separate", "& td": { border: "none" }, ...sx }}>
      <TableBody>{children}</TableBody>
    </Table>
  );
}

export function FormRow({ label, children }: { label: string; children: ReactNode }) {
  return (
    <TableRow>
      <TableCell align="right" sx={{ width: "1px", whiteSpace: "nowrap" }}>
        <FormLabel sx={{ whiteSpace: "nowrap" }}>{label}</FormLabel>
      </TableCell>
      <TableCell sx={{ width: "100%" }}>{children}</TableCell>
    </TableRow>
  );
}
