// Puts the Roboto Mono faces next to the built page. The static faces ship as
// TrueType; the variable faces only exist as WOFF2 in the registry, so they
// are decompressed back to TrueType here (Latin subset, which covers the
// sentences set in this face).
import { mkdir, readFile, writeFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { dirname, join, resolve } from "node:path";

const require = createRequire(import.meta.url);
const wawoff2 = require("wawoff2");

const outDir = resolve(process.argv[2] ?? "../dist");

const WEIGHTS = [
  ["100Thin", "Thin"],
  ["200ExtraLight", "ExtraLight"],
  ["300Light", "Light"],
  ["400Regular", "Regular"],
  ["500Medium", "Medium"],
  ["600SemiBold", "SemiBold"],
  ["700Bold", "Bold"],
];

function packageDir(name) {
  return dirname(require.resolve(`${name}/package.json`));
}

async function copyStaticFaces() {
  const source = packageDir("@expo-google-fonts/roboto-mono");
  await mkdir(join(outDir, "static"), { recursive: true });
  for (const [folder, weight] of WEIGHTS) {
    for (const [suffix, style] of [["", ""], ["_Italic", "Italic"]]) {
      const name = weight === "Regular" && style ? "Italic" : weight + style;
      const bytes = await readFile(join(source, folder + suffix, `RobotoMono_${folder}${suffix}.ttf`));
      await writeFile(join(outDir, "static", `RobotoMono-${name}.ttf`), bytes);
    }
  }
}

async function writeVariableFaces() {
  const source = join(packageDir("@fontsource-variable/roboto-mono"), "files");
  for (const [style, target] of [
    ["normal", "RobotoMono-VariableFont_wght.ttf"],
    ["italic", "RobotoMono-Italic-VariableFont_wght.ttf"],
  ]) {
    const woff2 = await readFile(join(source, `roboto-mono-latin-wght-${style}.woff2`));
    const ttf = await wawoff2.decompress(woff2);
    await writeFile(join(outDir, target), ttf);
  }
}

await copyStaticFaces();
await writeVariableFaces();
