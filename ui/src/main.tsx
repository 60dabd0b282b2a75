import { createRoot } from "react-dom/client";
import { App } from "./App";
import { createCommandClient } from "./client/commandClient";

createRoot(document.getElementById("root")!).render(<App client={createCommandClient()} />);
