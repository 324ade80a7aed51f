// The ws package ships no types; the harness only hands it to the transport as the platform WebSocket.
declare module 'ws';
