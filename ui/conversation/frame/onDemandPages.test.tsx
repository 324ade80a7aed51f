// The pages whose code loads on demand: waiting dots, then the page; a failed load says so
// and loads again on request, instead of leaving the content area empty.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, expect, it, vi } from 'vitest';
import { moduleLoader } from '../../session/lazyModules';
import { FrameRoutes, PAGE_LOAD_FAILED } from './FrameRoutes';
import { routePages, type RoutePages } from './onDemandPages';

afterEach(cleanup);

it('shows waiting dots, then the failure with a retry, then the page', async () => {
  const real = await routePages.load();
  const settles: Array<(outcome: 'fail' | 'load') => void> = [];
  const loader = moduleLoader(
    () =>
      new Promise<RoutePages>((resolve, reject) => {
        settles.push((outcome) => (outcome === 'load' ? resolve(real) : reject(new TypeError('Importing a module script failed.'))));
      }),
  );
  vi.spyOn(routePages, 'loaded').mockImplementation(loader.loaded);
  vi.spyOn(routePages, 'load').mockImplementation(loader.load);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  const settle = (outcome: 'fail' | 'load') => act(async () => settles.shift()?.(outcome));

  render(
    <MemoryRouter initialEntries={['/drafts']}>
      <FrameRoutes currentUser={{ id: 'u1', displayName: 'Alice', email: 'a@example.test' }} />
    </MemoryRouter>,
  );
  expect(screen.getByRole('status')).toBeTruthy();

  await settle('fail');
  expect(screen.getByRole('alert').textContent).toContain(PAGE_LOAD_FAILED);
  fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
  expect(screen.queryByRole('alert')).toBeNull();

  await settle('load');
  expect(screen.getByRole('heading', { name: 'Brouillons' })).toBeTruthy();
});
