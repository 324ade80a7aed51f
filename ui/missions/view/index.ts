export { MissionRunView, type MissionRunViewProps } from './MissionRunView';
