import { useReturnError } from "../client/hooks";

export function ErrorTestScreen() {
  const { error } = useReturnError();
  if (error) throw error;
  return <div>No Error</div>;
}
