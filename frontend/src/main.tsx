// Entry point: mount the shell (which connects to the program's events once
// its start-up checks have answered).
import { createRoot } from 'react-dom/client';
import { Shell } from './shell/Shell';
import './styles/app.css';

const root = document.getElementById('root');
if (root) createRoot(root).render(<Shell />);
