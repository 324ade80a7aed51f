export * from './types';
export { ApiError, isApiError, isAbortError } from './errors';
export { useAuthStore, type AuthState, type AuthStore } from './authStore';
export { boundedFetch, withTimeout, JSON_TIMEOUT_MS, UPLOAD_TIMEOUT_MS } from './boundedFetch';
export { createApiClient, type ApiClient, type ApiClientConfig, type RequestOptions } from './client';
export * from './catalog';
export * from './endpoints';
export { API_ROOT } from './paths';
export { ApiContext, ApiProvider, useApi, type ApiProviderProps } from './context';
