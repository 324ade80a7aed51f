import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeXhr } from './fakeXhr';
import { parseResponseHeaders, uploadRequest } from './uploadRequest';

afterEach(() => {
  vi.unstubAllGlobals();
});

const URL_ = 'https://velnix.example.org/velnix/api/v1/uploads';

function form(): FormData {
  const data = new FormData();
  data.append('file', new Blob(['abc']), 'a.txt');
  return data;
}

describe('the request sent', () => {
  it('sends method, URL, headers and the form unchanged, asynchronously', async () => {
    const { requests } = installFakeXhr((xhr) => xhr.respond(200, '{}'));
    const body = form();
    await uploadRequest(URL_, { method: 'POST', headers: { Accept: 'application/json', Authorization: 'Bearer t' }, body });
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({
      method: 'POST',
      url: URL_,
      async: true,
      headers: { Accept: 'application/json', Authorization: 'Bearer t' },
    });
    expect(requests[0].body).toBe(body);
  });

  it('reports upload progress and the end of the body, listening before the body is sent', async () => {
    const seen: Array<[number, number]> = [];
    const { requests } = installFakeXhr((xhr) => {
      xhr.progress(0, 300);
      xhr.progress(150, 300);
      xhr.progress(300, 300);
      xhr.progress(40, 0, false);
      xhr.uploaded(300);
      xhr.respond(200, '{"id":"u1"}');
    });
    await uploadRequest(URL_, { method: 'POST', body: form(), onUploadProgress: (loaded, total) => seen.push([loaded, total]) });
    expect(requests[0].listenedAtSend).toBe(true);
    expect(seen).toEqual([
      [0, 300],
      [150, 300],
      [300, 300],
      [40, 0],
      [300, 300],
    ]);
  });
});

describe('the answer', () => {
  it('becomes a Response with status, status text, headers and body text', async () => {
    installFakeXhr((xhr) =>
      xhr.respond(201, '{"id":"u1"}', 'Content-Type: application/json\r\nX-Request-Id: r-1\r\n', 'Created'),
    );
    const response = await uploadRequest(URL_, { method: 'POST', body: form() });
    expect(response.status).toBe(201);
    expect(response.ok).toBe(true);
    expect(response.statusText).toBe('Created');
    expect(response.headers.get('content-type')).toBe('application/json');
    expect(response.headers.get('x-request-id')).toBe('r-1');
    await expect(response.json()).resolves.toEqual({ id: 'u1' });
  });

  it.each([
    [413, 'too large'],
    [401, 'expired'],
    [500, '<html>boom</html>'],
  ])('passes an error status %i through with its body', async (status, text) => {
    installFakeXhr((xhr) => xhr.respond(status, text));
    const response = await uploadRequest(URL_, { method: 'POST', body: form() });
    expect(response.status).toBe(status);
    expect(response.ok).toBe(false);
    await expect(response.text()).resolves.toBe(text);
  });

  it('answers an empty body for 204', async () => {
    installFakeXhr((xhr) => xhr.respond(204, ''));
    const response = await uploadRequest(URL_, { method: 'DELETE' });
    expect(response.status).toBe(204);
    await expect(response.text()).resolves.toBe('');
  });

  it('keeps the good header lines when one line is malformed', () => {
    const headers = parseResponseHeaders('Content-Type: text/plain\r\nno colon here\r\nBad Name: x\r\n: empty\r\nX-A: 1\r\n');
    expect(headers.get('content-type')).toBe('text/plain');
    expect(headers.get('x-a')).toBe('1');
    expect([...headers.keys()]).toEqual(['content-type', 'x-a']);
  });
});

describe('failures', () => {
  it('fails with a TypeError, as fetch does, when the request gets no answer', async () => {
    installFakeXhr((xhr) => xhr.fail());
    const error = await uploadRequest(URL_, { method: 'POST', body: form() }).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(TypeError);
  });

  it('fails with a TypeError when the load ends without a final status', async () => {
    installFakeXhr((xhr) => xhr.respond(0, ''));
    await expect(uploadRequest(URL_, { method: 'POST' })).rejects.toBeInstanceOf(TypeError);
  });

  it('fails with the signal’s AbortError and stops the transfer when aborted mid-way', async () => {
    const controller = new AbortController();
    const { requests } = installFakeXhr((xhr) => xhr.progress(10, 100));
    const outcome = uploadRequest(URL_, { method: 'POST', body: form(), signal: controller.signal }).catch((e: unknown) => e);
    await vi.waitFor(() => expect(requests).toHaveLength(1));
    controller.abort();
    const error = (await outcome) as DOMException;
    expect(error.name).toBe('AbortError');
    expect(error).toBe(controller.signal.reason);
    expect(requests[0].aborted).toBe(true);
  });

  it('sends nothing when the signal has already fired', async () => {
    const controller = new AbortController();
    controller.abort();
    const { requests } = installFakeXhr();
    await expect(uploadRequest(URL_, { method: 'POST', body: form(), signal: controller.signal })).rejects.toMatchObject({
      name: 'AbortError',
    });
    expect(requests).toHaveLength(0);
  });

  it('ignores an abort after the answer arrived', async () => {
    const controller = new AbortController();
    const { requests } = installFakeXhr((xhr) => xhr.respond(200, 'ok'));
    const response = await uploadRequest(URL_, { method: 'POST', signal: controller.signal });
    controller.abort();
    expect(requests[0].aborted).toBe(false);
    await expect(response.text()).resolves.toBe('ok');
  });
});
