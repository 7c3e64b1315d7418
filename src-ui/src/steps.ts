// The page's own copy of the backend's install step names, in step order. It draws the list
// before the first status answer and gives the progress bar its denominator.
export const STEP_NAMES: readonly string[] = [
  "检测系统环境",
  "解压 Node.js",
  "设置环境变量",
  "配置 npm 镜像",
  "安装 Stelvane",
  "写入配置文件",
  "部署主程序",
];

export const POLL_INTERVAL_MS = 500;

/** One line of install progress as `get_status` reports it. */
export interface Stage {
  index: number;
  name: string;
  status: string;
  message: string;
}

/** The answer of `get_status`. */
export interface StatusReply {
  stages: Stage[];
  done: boolean;
  error: string | null;
}

export function initialStages(): Stage[] {
  return STEP_NAMES.map((name, index) => ({ index, name, status: "pending", message: "" }));
}
