// Entry point: send the start-up checks, then mount the shell (which connects
// to the program's events once the checks have answered).
import { createRoot } from 'react-dom/client';
import { beginStartupChecks, Shell } from './shell/Shell';
import './styles/app.css';

beginStartupChecks();

const root = document.getElementById('root');
if (root) createRoot(root).render(<Shell />);
