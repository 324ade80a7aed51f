# Type-check, lint, unit tests and the production build of the UI layer.
set -euo pipefail
cd "$ROOT"
npx tsc --noEmit -p tsconfig.json
npx eslint ui
npx vitest run
npx vite build --logLevel warn
