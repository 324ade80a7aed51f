// Figures for the sign-in path's client-side work: run with
//   npx vitest bench --run --config bench/session/vitest.bench.config.ts
import { bench, describe } from 'vitest';
import { installFakeVault } from '../../ui/session/testing/fakeVault';
import { SecureStore } from '../../ui/session/secureStore';
import { normalizeInstanceUrl } from '../../ui/session/normalize';
import { codeChallengeFor, createCodeVerifier, createState } from '../../ui/session/pkce';
import { paletteColor, initials } from '../../ui/conversation/shared/avatarColor';

installFakeVault({ records: { velnix_instance_url: 'localhost:3000' } });
const warm = new SecureStore();
localStorage.setItem('velnix:velnix_instance_url', 'localhost:3000');
localStorage.setItem('velnix:velnix_server_history', '["localhost:3000","https://b.example"]');

describe('sign-in values', () => {
  bench('PKCE verifier + challenge + state', async () => {
    const verifier = createCodeVerifier();
    await codeChallengeFor(verifier);
    createState();
  });
  bench('normalise instance URL', () => {
    normalizeInstanceUrl('velnix.example.com/');
  });
});

describe('start-sequence storage reads', () => {
  bench('instance URL + history from the mirror', async () => {
    await Promise.all([warm.loadInstanceUrl(), warm.loadServerHistory()]);
  });
  bench('instance URL from the vault (mirror lost, vault open)', async () => {
    localStorage.removeItem('velnix:velnix_instance_url');
    await warm.loadInstanceUrl();
  });
});

describe('avatar', () => {
  bench('palette colour + initials of a UUID and a name', () => {
    paletteColor('3581cbcd-5b2a-4cdb-9d8f-1f0c2a7e3b11');
    initials('  Ada   Lovelace ');
  });
});
