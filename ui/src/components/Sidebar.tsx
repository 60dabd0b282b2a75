import Home from "@mui/icons-material/Home";
import HomeOutlined from "@mui/icons-material/HomeOutlined";
import LibraryBooks from "@mui/icons-material/LibraryBooks";
import LibraryBooksOutlined from "@mui/icons-material/LibraryBooksOutlined";
import Settings from "@mui/icons-material/Settings";
import SettingsOutlined from "@mui/icons-material/SettingsOutlined";
import ShowChart from "@mui/icons-material/ShowChart";
import ShowChartOutlined from "@mui/icons-material/ShowChartOutlined";
import { Box, Divider, IconButton, Stack } from "@mui/material";
import type { ReactElement, ReactNode } from "react";
import { useLocation, useNavigate } from "react-router-dom";

export function NavIcon({ paths, active, inactive }: { paths: string[]; active: ReactElement; inactive: ReactElement }) {
  const { pathname } = useLocation();
  return paths.includes(pathname) ? active : inactive;
}

function NavItem({ title, to, paths, active, inactive }: {
  title: string;
  to: string;
  paths: string[];
  active: ReactElement;
  inactive: ReactElement;
}) {
  const navigate = useNavigate();
  return (
    <IconButton title={title} onClick={() => navigate(to)}>
      <NavIcon
        paths={paths}
        active={<span data-active="true">{active}</span>}
        inactive={<span data-active="false">{inactive}</span>}
      />
    </IconButton>
  );
}

export function Sidebar() {
  return (
    <Box
      component="nav"
      sx={{
        position: "fixed",
        top: 0,
        left: 0,
        width: "60px",
        height: "100vh",
        pt: "10px",
        display: "flex",
        flexDirection: "column",
        alignItems: "center",
        overflowX: "hidden",
        borderRight: "solid 1px lightgray",
      }}
    >
      {/* Centred by auto margins, so a window too low for the icons scrolls
          the column from its first icon instead of cutting it off. */}
      <Stack spacing={1} sx={{ my: "auto" }}>
        <NavItem title="Home" to="/" paths={["/"]} active={<Home />} inactive={<HomeOutlined />} />
        <NavItem
          title="ライブラリ"
          to="/local_library"
          paths={["/local_library", "/dictation"]}
          active={<LibraryBooks />}
          inactive={<LibraryBooksOutlined />}
        />
        <NavItem title="成績表" to="/stats" paths={["/stats"]} active={<ShowChart />} inactive={<ShowChartOutlined />} />
        <Divider />
        <NavItem
          title="設定"
          to="/config"
          paths={["/config", "/diagnosis"]}
          active={<Settings />}
          inactive={<SettingsOutlined />}
        />
      </Stack>
    </Box>
  );
}

export function Frame({ children }: { children: ReactNode }) {
  return (
    <>
      <Sidebar />
      {/* A screen is as tall as its content, so a long one scrolls the page
          down to its own end, room below included. */}
      <Box sx={{ pl: "60px", width: "100%", height: "100vh", display: "flex", flexDirection: "row", alignItems: "flex-start" }}>
        {children}
      </Box>
    </>
  );
}
