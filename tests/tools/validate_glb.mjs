// Validates one GLB file with the glTF validator and prints its findings as plain lines for the
// C++ tests: "errors N", "warnings N", "infos N", "hints N", then one "<severity> <code> <pointer>
// <message>" line per issue. Exits with 2 when the file cannot be read or validated at all.
// Usage: node validate_glb.mjs FILE
import { readFile } from 'node:fs/promises';
import { validateBytes } from 'gltf-validator';

const kSeverities = ['error', 'warning', 'info', 'hint'];

const oneLine = (text) => String(text ?? '').replace(/\s+/g, ' ').trim();

async function main() {
    if (process.argv.length !== 3) {
        throw new Error('usage: node validate_glb.mjs FILE');
    }
    const bytes = await readFile(process.argv[2]);
    // The format is given so that a file that is not GLB at all is reported, not guessed at.
    const report = await validateBytes(new Uint8Array(bytes), { format: 'glb', maxIssues: 0, writeTimestamp: false });
    const issues = report.issues;
    const lines = [
        `errors ${issues.numErrors}`,
        `warnings ${issues.numWarnings}`,
        `infos ${issues.numInfos}`,
        `hints ${issues.numHints}`,
    ];
    for (const message of issues.messages) {
        const severity = kSeverities[message.severity] ?? `severity${message.severity}`;
        lines.push(`${severity} ${message.code} ${message.pointer || '-'} ${oneLine(message.message)}`);
    }
    process.stdout.write(lines.join('\n') + '\n');
}

main().catch((error) => {
    process.stderr.write(`validate_glb: ${oneLine(error?.message ?? error)}\n`);
    process.exit(2);
});
