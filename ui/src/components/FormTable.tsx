import { FormLabel, Table, TableBody, TableCell, TableRow, type SxProps, type Theme } from "@mui/material";
import type { ReactNode } from "react";

export function FormTable({ children, sx }: { children: ReactNode; sx?: SxProps<Theme> }) {
  return (
    <Table sx={{ "& td": { border: "none" }, ...sx }}>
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
