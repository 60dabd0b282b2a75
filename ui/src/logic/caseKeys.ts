// Replies arrive in snake_case and requests leave in snake_case; everything
// inside the interface is camelCase. Only keys are rewritten, never values.

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function conv(value: unknown, convertKey: (key: string) => string): unknown {
  if (Array.isArray(value)) return value.map((element) => conv(element, convertKey));
  if (isPlainObject(value)) {
    const out: Record<string, unknown> = {};
    for (const [key, inner] of Object.entries(value)) {
      // An absent value must not reach the core as a key at all: it reads a
      // missing key as "not given".
      if (inner !== undefined) out[convertKey(key)] = conv(inner, convertKey);
    }
    return out;
  }
  return value;
}

export function toCamel(key: string): string {
  return key.replace(/[-_]([A-Za-z])/g, (_, letter: string) => letter.toUpperCase());
}

export function toSnake(key: string): string {
  return key.replace(/[A-Z]/g, (letter) => "_" + letter.toLowerCase());
}

export function toCamelKeys<T = unknown>(value: unknown): T {
  return conv(value, toCamel) as T;
}

export function toSnakeKeys<T = unknown>(value: unknown): T {
  return conv(value, toSnake) as T;
}
