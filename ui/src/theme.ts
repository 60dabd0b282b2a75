import { createTheme } from "@mui/material";

// The kit's default light theme, except that button texts keep their case:
// a label such as "もう一度聞く(Ctrl+s)" names the keys to press, and in
// capitals it would ask for Ctrl+Shift+S.
export const theme = createTheme({
  typography: { button: { textTransform: "none" } },
});
