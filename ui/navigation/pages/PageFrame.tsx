import type { ReactNode } from 'react';

/** A content page: a title bar and a scrolling list. The title sits under the app's one h1 (the sidebar's). */
export function PageFrame({ title, children }: { title: string; children: ReactNode }) {
  return (
    <div className="flex h-full flex-col">
      <header className="border-b border-gray-200 px-6 py-4">
        <h2 className="text-lg font-semibold text-gray-900">{title}</h2>
      </header>
      <div className="min-h-0 flex-1 overflow-y-auto">{children}</div>
    </div>
  );
}

export function EmptyPage({ text }: { text: string }) {
  return <p className="py-16 text-center text-sm text-gray-400">{text}</p>;
}
