import { Centered } from "../components/layout";

export function HomeScreen() {
  return (
    <Centered>
      <img src="/app-icon.svg" className="logo" alt="logo" />
    </Centered>
  );
}
