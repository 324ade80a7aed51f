// The composer as views use it: the rich composer once the editor's code is in, its resting
// look until then, and a way to try again when that code could not be loaded.
import { useCallback, useImperativeHandle, useRef, type ReactNode } from 'react';
import { useT } from '../../i18n';
import { useLoadedModules } from '../../session/lazyModules';
import { editorModules } from './editorModules';
import { EditorLoadFailure } from './EditorLoadFailure';
import type { ComposerHandle, ComposerProps } from './RichComposer';

export type { ComposerHandle, ComposerProps } from './RichComposer';

function ComposerFrame({ children }: { children: ReactNode }) {
  return (
    <div className="border-t border-gray-100 px-4 py-3">
      <div className="rounded-xl border border-gray-200 bg-gray-50">{children}</div>
    </div>
  );
}

/** Files handed over before the editor exists wait for it instead of being dropped. */
function useHandleUntilLoaded(ref: ComposerProps['ref']) {
  const inner = useRef<ComposerHandle | null>(null);
  const waitingFiles = useRef<File[]>([]);
  useImperativeHandle(
    ref,
    () => ({
      addFiles: (files: File[]) => {
        if (inner.current) inner.current.addFiles(files);
        else waitingFiles.current.push(...files);
      },
    }),
    [],
  );
  return useCallback((handle: ComposerHandle | null) => {
    inner.current = handle;
    if (handle && waitingFiles.current.length > 0) handle.addFiles(waitingFiles.current.splice(0));
  }, []);
}

export function Composer({ ref, ...props }: ComposerProps) {
  const t = useT();
  const { modules, failed, retry } = useLoadedModules(editorModules);
  const innerRef = useHandleUntilLoaded(ref);

  if (modules) return <modules.RichComposer {...props} ref={innerRef} />;
  return (
    <ComposerFrame>
      {failed ? (
        <EditorLoadFailure onRetry={retry} />
      ) : (
        <div aria-busy="true" data-composer-loading>
          <div className="px-3 py-2 text-sm text-gray-400">{t('common.typeMessage', 'Écrire un message...')}</div>
          <div className="h-9" />
        </div>
      )}
    </ComposerFrame>
  );
}
