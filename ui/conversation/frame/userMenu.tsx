import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

type SetOpen = (open: boolean | ((was: boolean) => boolean)) => void;

/**
 * The rail's button toggles the menu. A press on that button first closes the open menu
 * as a press outside it; the click of that same press must then not open it again.
 */
export function useUserMenuToggle(setOpen: SetOpen) {
  const closedByThisPress = useRef(false);
  useEffect(() => {
    const reset = () => {
      closedByThisPress.current = false;
    };
    document.addEventListener('mousedown', reset, true);
    document.addEventListener('click', reset);
    return () => {
      document.removeEventListener('mousedown', reset, true);
      document.removeEventListener('click', reset);
    };
  }, []);
  const toggle = useCallback(() => {
    if (!closedByThisPress.current) setOpen((was) => !was);
  }, [setOpen]);
  const closeByPress = useCallback(() => {
    closedByThisPress.current = true;
    setOpen(false);
  }, [setOpen]);
  return { toggle, closeByPress };
}

/** Bottom left above the rail; any mouse press outside closes it. */
export function UserMenuSlot({ onPressOutside, children }: { onPressOutside: () => void; children: ReactNode }) {
  const [box, setBox] = useState<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!box) return undefined;
    const onPress = (event: MouseEvent) => {
      if (!box.contains(event.target as Node)) onPressOutside();
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [box, onPressOutside]);
  return (
    <div ref={setBox} className="fixed bottom-3 left-16 z-40">
      {children}
    </div>
  );
}
