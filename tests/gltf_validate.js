// Runs the Khronos glTF validator over the .glb files named on the command
// line; prints one line per file, "<errors> <warnings> <path>", followed by the
// file's errors and warnings, one per line with a leading tab. Exits 0 once
// every file has been validated.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require(path.join(process.env.KORVEX_GLTF_VALIDATOR_DIR, 'node_modules', 'gltf-validator'));

async function main(files) {
  for (const file of files) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
      maxIssues: 0,
      writeTimestamp: false,
    });
    const issues = report.issues;
    console.log(`${issues.numErrors} ${issues.numWarnings} ${file}`);
    for (const m of issues.messages) {
      if (m.severity <= 1) console.log(`\t${m.code} ${m.pointer || ''} ${m.message}`);
    }
  }
}

main(process.argv.slice(2)).catch((e) => {
  console.error(e);
  process.exit(1);
});
