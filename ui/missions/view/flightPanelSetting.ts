// Whether the flight panel is collapsed, remembered in the webview's local storage.
export const FLIGHT_PANEL_KEY = 'velnix.mission.flightPanelCollapsed';

/** "1" means collapsed; anything else (or no storage) means expanded. */
export function readFlightPanelCollapsed(): boolean {
  try {
    return localStorage.getItem(FLIGHT_PANEL_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeFlightPanelCollapsed(collapsed: boolean): void {
  try {
    localStorage.setItem(FLIGHT_PANEL_KEY, collapsed ? '1' : '0');
  } catch (error) {
    console.warn('[VELNIX-RT] flight panel state not stored:', error);
  }
}
