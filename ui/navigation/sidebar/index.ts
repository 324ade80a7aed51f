export { NavigationRail, RAIL_SECTIONS } from './NavigationRail';
export { Sidebar } from './Sidebar';
