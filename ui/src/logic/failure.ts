// What the core said: a command error carries its message, a refusal by the
// shell is a plain text.
export function failureReason(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (typeof failure === "object" && failure !== null && "message" in failure) return String(failure.message);
  return String(failure);
}
