// Splits a sentence into tokens that read back as the text, so that each
// looked-up word can be matched as a whole token.
export function tokenize(text: string): string[] {
  const tokens: string[] = [];
  text.split(" ").forEach((piece, i) => {
    if (i > 0) tokens.push(" ");
    const match = /^([^A-Za-z]*)([A-Za-z].*[A-Za-z])([^A-Za-z]*)$/s.exec(piece);
    if (match) tokens.push(...match.slice(1).filter((part) => part !== ""));
    else if (piece !== "") tokens.push(piece);
  });
  return tokens;
}
