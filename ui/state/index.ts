export * from './appStore';
export * from './projectActivityStore';
export * from './channelLoader';
export * from './navigationHistory';
export * from './resetUserStores';
