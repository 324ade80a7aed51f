import { render, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { createApiClient } from './client';
import { ApiProvider, useApi } from './context';

describe('API context', () => {
  it('fails outside an ApiProvider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    function Probe() {
      useApi();
      return null;
    }
    expect(() => render(<Probe />)).toThrow('useApi must be used within an ApiProvider');
  });

  it('hands every view the same catalog, client and base URL', () => {
    const client = createApiClient({ baseUrl: 'https://i.example', getToken: () => null });
    const wrapper = ({ children }: { children: ReactNode }) => (
      <ApiProvider client={client} baseUrl="https://i.example">
        {children}
      </ApiProvider>
    );
    const { result, rerender } = renderHook(() => useApi(), { wrapper });
    const first = result.current;
    rerender();
    expect(result.current).toBe(first);
    expect(first.client).toBe(client);
    expect(first.baseUrl).toBe('https://i.example');
    expect(Object.keys(first).sort()).toEqual(
      ['activity', 'agents', 'baseUrl', 'channels', 'client', 'directs', 'me', 'missions'].sort(),
    );
  });
});
