// Shared set-up for the UI unit tests (jsdom).
export {};
