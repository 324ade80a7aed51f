// The pages whose code loads on demand: waiting dots, then the page; a failed load says so
// and loads again on request, instead of leaving the content area empty.
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, expect, it } from 'vitest';
import { holdLoads } from '../../session/testing/heldLoads';
import { FrameRoutes, PAGE_LOAD_FAILED } from './FrameRoutes';
import { routePages } from './onDemandPages';

afterEach(cleanup);

it('shows waiting dots, then the failure with a retry, then the page', async () => {
  const load = await holdLoads(routePages);

  render(
    <MemoryRouter initialEntries={['/drafts']}>
      <FrameRoutes currentUser={{ id: 'u1', displayName: 'Alice', email: 'a@example.test' }} />
    </MemoryRouter>,
  );
  expect(screen.getByRole('status')).toBeTruthy();

  await load.settle('fail');
  expect(screen.getByRole('alert').textContent).toContain(PAGE_LOAD_FAILED);
  fireEvent.click(screen.getByRole('button', { name: 'Réessayer' }));
  expect(screen.queryByRole('alert')).toBeNull();

  await load.settle('load');
  expect(screen.getByRole('heading', { name: 'Brouillons' })).toBeTruthy();
});
