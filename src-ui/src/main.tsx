import { createRoot } from "react-dom/client";
import { getCurrentWindow } from "@webframe/api";
import { WizardPage } from "./WizardPage";

const appWindow = getCurrentWindow();

createRoot(document.getElementById("root")!).render(<WizardPage appWindow={appWindow} />);
