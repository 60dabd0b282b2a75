// Replies arrive in snake_case and requests leave in snake_case; everything
// inside the interface is camelCase. Only keys are rewritten, never values.

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

// A reply of a thousand libraries holds a few distinct keys a hundred thousand times: each is
// rewritten once per conversion.
function conv(value: unknown, convertKey: (key: string) => string): unknown {
  const keys = new Map<string, string>();
  const keyOf = (key: string) => {
    let converted = keys.get(key);
    if (converted === undefined) {
      converted = convertKey(key);
      keys.set(key, converted);
    }
    return converted;
  };
  const walk = (inner: unknown): unknown => {
    if (Array.isArray(inner)) return inner.map(walk);
    if (!isPlainObject(inner)) return inner;
    const out: Record<string, unknown> = {};
    for (const key of Object.keys(inner)) {
      const element = inner[key];
      // An absent value must not reach the core as a key at all: it reads a
      // missing key as "not given".
      if (element !== undefined) out[keyOf(key)] = walk(element);
    }
    return out;
  };
  return walk(value);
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
